/** Empty until this screen is built; the frame around it already works. */
export function SyncPage() {
  return <section data-screen="sync" />;
}
