// Names of the host commands: framework operations the window's capability allows the page.
export const HOST = {
  dialogOpen: 'dialog_open',
  dialogSave: 'dialog_save',
  openWithSystem: 'open_with_system',
  notificationPermission: 'notification_is_permission_granted',
  notificationRequest: 'notification_request_permission',
  notificationShow: 'notification_show',
  windowIsMaximized: 'window_is_maximized',
  windowMaximize: 'window_maximize',
  windowUnmaximize: 'window_unmaximize',
  windowSetSize: 'window_set_size',
  windowSetMinSize: 'window_set_min_size',
  windowCenter: 'window_center',
} as const;
