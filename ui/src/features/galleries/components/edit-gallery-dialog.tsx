import { Trash2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { CheckboxField, Field, Input, Textarea } from "@/components/ui/field";
import { galleryStore, sourceOf, useGalleryStore } from "@/features/galleries/stores/gallery-store";
import type { PageGallery, UpdateGalleryRequest } from "@/types/gallery";
import { askYesNo } from "./detail-dialogs";

/** What the form holds; the price stays the input's text so that an emptied field can be told apart. */
export interface EditGalleryFields {
  name: string;
  description: string;
  galleryDate: string;
  isPublic: boolean;
  password: string;
  shouldSync: boolean;
  price: string;
}

export function initialFields(gallery: PageGallery): EditGalleryFields {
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
 * The update request: empty optional texts are left out (not sent as null), and a password typed
 * while the gallery was private still travels after it was made public again.
 */
export function buildUpdateRequest(fields: EditGalleryFields): UpdateGalleryRequest {
  const price = parseFloat(fields.price);
  return {
    name: fields.name,
    ...(fields.description !== "" && { description: fields.description }),
    ...(fields.galleryDate !== "" && { galleryDate: fields.galleryDate }),
    isPublic: fields.isPublic,
    ...(fields.password !== "" && { password: fields.password }),
    shouldSync: fields.shouldSync,
    // An emptied field reads as not-a-number, which travels as null.
    defaultPicturePrice: Number.isNaN(price) ? null : price,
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
  const [fields, setFields] = useState(() => initialFields(gallery));
  const source = sourceOf(gallery);
  const hints = passwordHints(gallery.hasPassword, fields.password);

  const change = <K extends keyof EditGalleryFields>(key: K, value: EditGalleryFields[K]) =>
    setFields((current) => ({ ...current, [key]: value }));

  // The web view's own checks (price below 0, not a multiple of 0.01) run before this.
  async function save(event: FormEvent) {
    event.preventDefault();
    await galleryStore.getState().updateGallery(gallery.id, buildUpdateRequest(fields), source);
    // A failed save closes too; the page shows the store's error.
    onClose();
  }

  async function remove() {
    if (!(await askYesNo(t("galleries.edit.delete_confirm"), t("galleries.edit.delete")))) return;
    await galleryStore.getState().deleteGallery(gallery.id, source);
    onClose();
    // After a failure the gallery still exists: stay on its page, where the reason shows.
    if (galleryStore.getState().error === null) navigate("/galleries");
  }

  return (
    <Dialog title={t("galleries.edit.title")} onClose={onClose} closeLabel={t("galleries.edit.cancel")}>
      <form onSubmit={save} className="space-y-4">
        <Field label={t("galleries.edit.name")}>
          {(id) => (
            <Input
              id={id}
              type="text"
              required
              value={fields.name}
              placeholder={t("galleries.edit.name_placeholder")}
              onChange={(event) => change("name", event.target.value)}
            />
          )}
        </Field>
        <Field label={t("galleries.edit.description")}>
          {(id) => (
            <Textarea
              id={id}
              rows={3}
              value={fields.description}
              placeholder={t("galleries.edit.description_placeholder")}
              onChange={(event) => change("description", event.target.value)}
            />
          )}
        </Field>
        <Field label={t("galleries.edit.date")}>
          {(id) => (
            <Input
              id={id}
              type="date"
              value={fields.galleryDate}
              onChange={(event) => change("galleryDate", event.target.value)}
            />
          )}
        </Field>
        <CheckboxField
          label={t("galleries.edit.is_public")}
          checked={fields.isPublic}
          onChange={(event) => change("isPublic", event.target.checked)}
        />
        {!fields.isPublic && (
          <Field
            label={`${t("galleries.edit.password")} ${t(hints.note)}`}
            hint={hints.warning && <span className="text-warn">{t("galleries.edit.password_warning")}</span>}
          >
            {(id) => (
              <Input
                id={id}
                type="password"
                autoComplete="new-password"
                value={fields.password}
                placeholder={t(hints.placeholder)}
                onChange={(event) => change("password", event.target.value)}
              />
            )}
          </Field>
        )}
        <CheckboxField
          label={source === "server" ? t("galleries.server.publish") : t("galleries.edit.should_sync")}
          checked={fields.shouldSync}
          onChange={(event) => change("shouldSync", event.target.checked)}
        />
        <Field label={`${t("galleries.edit.picture_price")} (€)`}>
          {(id) => (
            <div className="relative">
              <span
                aria-hidden="true"
                className="pointer-events-none absolute inset-y-0 left-3 flex items-center text-sm text-fg-muted"
              >
                €
              </span>
              <Input
                id={id}
                type="number"
                step="0.01"
                min="0"
                placeholder="0.00"
                className="pl-7"
                value={fields.price}
                onChange={(event) => change("price", event.target.value)}
              />
            </div>
          )}
        </Field>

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
