/** Empty until this screen is built; the frame around it already works. */
export function GalleryDetailPage() {
  return <section data-screen="gallery-detail" />;
}
