import { Trash2 } from "lucide-react";
import type { FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { sourceOf } from "@/features/galleries/lib/gallery-route";
import { galleryStore, useGalleryStore } from "@/features/galleries/stores/gallery-store";
import type { PageGallery } from "@/types/gallery";
import { askYesNo } from "@/features/galleries/lib/detail-dialogs";
import { GalleryFields, galleryRequest, useGalleryForm, type GalleryForm } from "./gallery-form";

/** The form as the dialog opens on a gallery. */
export function initialFields(gallery: PageGallery): GalleryForm {
  return {
    name: gallery.name,
    description: gallery.description ?? "",
    galleryDate: gallery.galleryDate ?? "",
    isPublic: gallery.isPublic,
    // The dialog never knows the current password.
    password: "",
    shouldSync: gallery.shouldSync ?? false,
    price: String(gallery.defaultPicturePrice ?? 0),
  };
}

/**
 * The password field's texts. A protected gallery loses its protection when saved with the field
 * empty (the request then has no password), so the warning stays until something is typed.
 */
export function passwordHints(hasPassword: boolean, password: string) {
  return {
    note: hasPassword ? "galleries.edit.password_existing" : "galleries.edit.password_optional",
    placeholder: hasPassword ? "galleries.edit.password_placeholder_new" : "galleries.edit.password_placeholder",
    warning: hasPassword && password === "",
  } as const;
}

export interface EditGalleryDialogProps {
  gallery: PageGallery;
  onClose: () => void;
}

export function EditGalleryDialog({ gallery, onClose }: EditGalleryDialogProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const loading = useGalleryStore((state) => state.loading);
  const [fields, change] = useGalleryForm(() => initialFields(gallery));
  const source = sourceOf(gallery);
  const hints = passwordHints(gallery.hasPassword, fields.password);

  // The web view's own checks (price below 0, not a multiple of 0.01) run before this.
  async function save(event: FormEvent) {
    event.preventDefault();
    await galleryStore.getState().updateGallery(gallery.id, galleryRequest(fields), source);
    // A failed save closes too; the page shows the store's error.
    onClose();
  }

  async function remove() {
    if (!(await askYesNo(t("galleries.edit.delete_confirm"), t("galleries.edit.delete")))) return;
    const deleted = await galleryStore.getState().deleteGallery(gallery.id, source);
    onClose();
    // After a failure the gallery still exists: stay on its page, where the reason shows.
    if (deleted.ok) navigate("/galleries");
  }

  return (
    <Dialog title={t("galleries.edit.title")} onClose={onClose} closeLabel={t("galleries.edit.cancel")}>
      <form onSubmit={save} className="space-y-4">
        <GalleryFields
          texts="edit"
          form={fields}
          onChange={change}
          server={source === "server"}
          password={{
            label: `${t("galleries.edit.password")} ${t(hints.note)}`,
            placeholder: t(hints.placeholder),
            hint: hints.warning && <span className="text-warn">{t("galleries.edit.password_warning")}</span>,
            autoComplete: "new-password",
          }}
        />

        <div className="flex flex-wrap items-center justify-between gap-3 border-t border-border pt-4">
          <Button variant="danger" size="md" onClick={() => void remove()}>
            <Trash2 aria-hidden="true" className="h-4 w-4" />
            {t("galleries.edit.delete")}
          </Button>
          <div className="flex items-center gap-3">
            <Button variant="secondary" size="md" onClick={onClose}>
              {t("galleries.edit.cancel")}
            </Button>
            <Button type="submit" variant="primary" size="md" disabled={loading || fields.name === ""}>
              {loading ? t("galleries.edit.saving") : t("galleries.edit.save")}
            </Button>
          </div>
        </div>
      </form>
    </Dialog>
  );
}
