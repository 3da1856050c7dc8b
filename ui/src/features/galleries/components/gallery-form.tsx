import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { CheckboxField, Field, Input, Textarea } from "@/components/ui/field";
import type { GalleryRequest } from "@/types/gallery";

/**
 * What a gallery dialog's form holds; the price stays the number field's text, so that an emptied
 * field can be told apart.
 */
export interface GalleryForm {
  name: string;
  description: string;
  galleryDate: string;
  isPublic: boolean;
  password: string;
  shouldSync: boolean;
  price: string;
}

/**
 * The create and update request: texts exactly as typed, empty optional ones left out (not sent as
 * null), and a password typed while the gallery was private still travels after it was made public
 * again. An emptied price reads as not-a-number and travels as null.
 */
export function galleryRequest(form: GalleryForm): GalleryRequest {
  const price = parseFloat(form.price);
  return {
    name: form.name,
    ...(form.description !== "" && { description: form.description }),
    ...(form.galleryDate !== "" && { galleryDate: form.galleryDate }),
    isPublic: form.isPublic,
    ...(form.password !== "" && { password: form.password }),
    shouldSync: form.shouldSync,
    defaultPicturePrice: Number.isNaN(price) ? null : price,
  };
}

export type ChangeGalleryForm = <K extends keyof GalleryForm>(key: K, value: GalleryForm[K]) => void;

/** The form's state, and the change of one of its fields. */
export function useGalleryForm(initial: GalleryForm | (() => GalleryForm)) {
  const [form, setForm] = useState(initial);
  const change: ChangeGalleryForm = (key, value) => setForm((previous) => ({ ...previous, [key]: value }));
  return [form, change] as const;
}

export interface GalleryFieldsProps {
  /** The dialog whose texts label the fields. */
  texts: "create" | "edit";
  form: GalleryForm;
  onChange: ChangeGalleryForm;
  /** A Kestrune gallery: the box then asks for the Kestrune's own publication. */
  server: boolean;
  /** The dialog's own texts of the password field, which shows while the gallery is private. */
  password: { label: string; placeholder: string; hint?: ReactNode; autoComplete?: string };
}

/** The fields the create and edit dialogs share, from the name to the default price. */
export function GalleryFields({ texts, form, onChange, server, password }: GalleryFieldsProps) {
  const { t } = useTranslation();
  return (
    <>
      <Field label={t(`galleries.${texts}.name`)}>
        {(id) => (
          <Input
            id={id}
            type="text"
            required
            value={form.name}
            placeholder={t(`galleries.${texts}.name_placeholder`)}
            onChange={(event) => onChange("name", event.target.value)}
          />
        )}
      </Field>
      <Field label={t(`galleries.${texts}.description`)}>
        {(id) => (
          <Textarea
            id={id}
            rows={3}
            value={form.description}
            placeholder={t(`galleries.${texts}.description_placeholder`)}
            onChange={(event) => onChange("description", event.target.value)}
          />
        )}
      </Field>
      <Field label={t(`galleries.${texts}.date`)}>
        {(id) => (
          <Input
            id={id}
            type="date"
            value={form.galleryDate}
            onChange={(event) => onChange("galleryDate", event.target.value)}
          />
        )}
      </Field>
      <CheckboxField
        label={t(`galleries.${texts}.is_public`)}
        checked={form.isPublic}
        onChange={(event) => onChange("isPublic", event.target.checked)}
      />
      {!form.isPublic && (
        <Field label={password.label} hint={password.hint}>
          {(id) => (
            <Input
              id={id}
              type="password"
              autoComplete={password.autoComplete}
              value={form.password}
              placeholder={password.placeholder}
              onChange={(event) => onChange("password", event.target.value)}
            />
          )}
        </Field>
      )}
      <CheckboxField
        label={server ? t("galleries.server.publish") : t(`galleries.${texts}.should_sync`)}
        checked={form.shouldSync}
        onChange={(event) => onChange("shouldSync", event.target.checked)}
      />
      <Field label={`${t(`galleries.${texts}.picture_price`)} (€)`}>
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
              value={form.price}
              onChange={(event) => onChange("price", event.target.value)}
            />
          </div>
        )}
      </Field>
    </>
  );
}
