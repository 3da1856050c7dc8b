import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Alert } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { CheckboxField, Field, Input, Textarea } from "@/components/ui/field";
import { cn } from "@/lib/cn";
import { useServerAddressStore } from "@/lib/kestrune";
import { useSettingsStore } from "@/stores/settings-store";
import type { CreateGalleryRequest, GallerySource } from "@/types/gallery";
import { galleryRoute, galleryStore, useGalleryStore } from "@/features/galleries/stores/gallery-store";

/** The create form's fields as the user left them; `price` is the number field's value text. */
export interface CreateForm {
  name: string;
  description: string;
  galleryDate: string;
  isPublic: boolean;
  password: string;
  shouldSync: boolean;
  price: string;
}

export const emptyCreateForm: CreateForm = {
  name: "",
  description: "",
  galleryDate: "",
  isPublic: true,
  password: "",
  shouldSync: false,
  price: "0",
};

/**
 * The create_gallery request: texts exactly as typed, empty optional ones left out (not null).
 * A password typed while the gallery was private still travels after the box is ticked again.
 * An emptied price reads as not-a-number and travels as null.
 */
export function createRequest(form: CreateForm): CreateGalleryRequest {
  const price = form.price === "" ? Number.NaN : Number(form.price);
  return {
    name: form.name,
    ...(form.description !== "" && { description: form.description }),
    ...(form.galleryDate !== "" && { galleryDate: form.galleryDate }),
    isPublic: form.isPublic,
    ...(form.password !== "" && { password: form.password }),
    shouldSync: form.shouldSync,
    defaultPicturePrice: Number.isFinite(price) ? price : null,
  };
}

const STORAGES: GallerySource[] = ["local", "server"];

export function CreateGalleryDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const hasRoot = useSettingsStore((state) => Boolean(state.settings.localRootFolder));
  const hasServer = useServerAddressStore((state) => state.url !== "");
  const loading = useGalleryStore((state) => state.loading);
  const error = useGalleryStore((state) => state.error);
  const [storage, setStorage] = useState<GallerySource>(() => (hasRoot || !hasServer ? "local" : "server"));
  const [form, setForm] = useState(emptyCreateForm);
  const [failed, setFailed] = useState(false);

  const change = <K extends keyof CreateForm>(key: K, value: CreateForm[K]) =>
    setForm((previous) => ({ ...previous, [key]: value }));

  // Runs only once the web view's own checks (required name, price step and minimum) have passed.
  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setFailed(false);
    const gallery = await galleryStore.getState().createGallery(createRequest(form), storage);
    if (!gallery) {
      setFailed(true);
      return;
    }
    onClose();
    void navigate(galleryRoute(gallery));
  };

  return (
    <Dialog title={t("galleries.create.title")} onClose={onClose} closeLabel={t("common.cancel")}>
      <form onSubmit={submit} className="space-y-4">
        {hasServer && (
          <fieldset className="space-y-2">
            <legend className="mb-2 block text-sm font-medium text-fg">{t("galleries.storage.label")}</legend>
            <div className="grid grid-cols-2 gap-3">
              {STORAGES.map((choice) => (
                <button
                  key={choice}
                  type="button"
                  data-storage={choice}
                  aria-pressed={storage === choice}
                  disabled={choice === "local" && !hasRoot}
                  onClick={() => setStorage(choice)}
                  className={cn(
                    "rounded-lg border px-4 py-3 text-left transition-colors disabled:cursor-not-allowed disabled:opacity-50",
                    storage === choice
                      ? "border-primary-600 bg-primary-50 dark:bg-primary-900/20"
                      : "border-border hover:bg-muted",
                  )}
                >
                  <span className="block text-sm font-medium text-fg">{t(`galleries.storage.${choice}`)}</span>
                  <span className="mt-0.5 block text-xs text-fg-muted">{t(`galleries.storage.${choice}_hint`)}</span>
                </button>
              ))}
            </div>
          </fieldset>
        )}

        <Field label={t("galleries.create.name")}>
          {(id) => (
            <Input
              id={id}
              required
              value={form.name}
              onChange={(event) => change("name", event.target.value)}
              placeholder={t("galleries.create.name_placeholder")}
            />
          )}
        </Field>

        <Field label={t("galleries.create.description")}>
          {(id) => (
            <Textarea
              id={id}
              rows={3}
              value={form.description}
              onChange={(event) => change("description", event.target.value)}
              placeholder={t("galleries.create.description_placeholder")}
            />
          )}
        </Field>

        <Field label={t("galleries.create.date")}>
          {(id) => (
            <Input
              id={id}
              type="date"
              value={form.galleryDate}
              onChange={(event) => change("galleryDate", event.target.value)}
            />
          )}
        </Field>

        <CheckboxField
          label={t("galleries.create.is_public")}
          checked={form.isPublic}
          onChange={(event) => change("isPublic", event.target.checked)}
        />

        {!form.isPublic && (
          <Field label={t("galleries.create.password")}>
            {(id) => (
              <Input
                id={id}
                type="password"
                value={form.password}
                onChange={(event) => change("password", event.target.value)}
                placeholder={t("galleries.create.password_placeholder")}
              />
            )}
          </Field>
        )}

        <CheckboxField
          label={storage === "server" ? t("galleries.server.publish") : t("galleries.create.should_sync")}
          checked={form.shouldSync}
          onChange={(event) => change("shouldSync", event.target.checked)}
        />

        <Field label={`${t("galleries.create.picture_price")} (€)`}>
          {(id) => (
            <div className="relative">
              <span
                aria-hidden="true"
                className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-sm text-fg-muted"
              >
                €
              </span>
              <Input
                id={id}
                type="number"
                step="0.01"
                min="0"
                placeholder="0.00"
                value={form.price}
                onChange={(event) => change("price", event.target.value)}
                className="pl-7"
              />
            </div>
          )}
        </Field>

        {failed && error && (
          <Alert onDismiss={() => galleryStore.getState().clearError()} dismissLabel={t("common.cancel")}>
            {error}
          </Alert>
        )}

        <div className="flex justify-end gap-3 border-t border-border pt-4">
          <Button variant="secondary" size="md" onClick={onClose}>
            {t("galleries.create.cancel")}
          </Button>
          <Button type="submit" variant="primary" size="md" disabled={loading || form.name === ""}>
            {loading ? t("galleries.create.creating") : t("galleries.create.create")}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
