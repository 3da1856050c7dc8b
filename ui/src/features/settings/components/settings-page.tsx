/** Empty until this screen is built; the frame around it already works. */
export function SettingsPage() {
  return <section data-screen="settings" />;
}
