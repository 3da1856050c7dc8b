/** Empty until this screen is built; the frame around it already works. */
export function GalleriesPage() {
  return <section data-screen="galleries" />;
}
