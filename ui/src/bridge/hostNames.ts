// Names of the host commands: framework operations the window's capability allows the
// page, each "plugin:<plugin>|<operation>".
export const HOST = {
  dialogOpen: 'plugin:dialog|open',
  dialogSave: 'plugin:dialog|save',
  openWithSystem: 'plugin:shell|open',
  notificationPermission: 'plugin:notification|is_permission_granted',
  notificationRequest: 'plugin:notification|request_permission',
  notificationShow: 'plugin:notification|notify',
  windowIsMaximized: 'plugin:window|is_maximized',
  windowMaximize: 'plugin:window|maximize',
  windowUnmaximize: 'plugin:window|unmaximize',
  windowSetSize: 'plugin:window|set_size',
  windowSetMinSize: 'plugin:window|set_min_size',
  windowCenter: 'plugin:window|center',
} as const;
