// One titled section of a settings tab.
import type { ComponentChildren } from 'preact';

export function SettingsSection({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section class="settings-section">
      <h3 class="settings-section-title">{title}</h3>
      {children}
    </section>
  );
}
