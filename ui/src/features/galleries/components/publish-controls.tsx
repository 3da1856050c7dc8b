import type { SelectedGallery } from "@/types/gallery";

/** The detail page header's publish button (local galleries only). */
export function PublishButton(_props: { gallery: SelectedGallery }) {
  return null;
}

/** The progress panel between the header and the grid, shown only while publishing. */
export function PublishProgress() {
  return null;
}
