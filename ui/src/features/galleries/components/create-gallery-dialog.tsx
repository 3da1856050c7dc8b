import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Link, useNavigate } from "react-router";
import { Alert } from "@/components/ui/alert";
import { Button, buttonVariants } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { cn } from "@/lib/cn";
import { useServerAddressStore } from "@/stores/server-address-store";
import { useSettingsStore } from "@/stores/settings-store";
import type { GallerySource } from "@/types/gallery";
import { galleryRoute } from "@/features/galleries/lib/gallery-route";
import { galleryStore, useGalleryStore } from "@/features/galleries/stores/gallery-store";
import { GalleryFields, galleryRequest, useGalleryForm, type GalleryForm } from "./gallery-form";

/** The create form as it opens. */
export const emptyCreateForm: GalleryForm = {
  name: "",
  description: "",
  galleryDate: "",
  isPublic: true,
  password: "",
  shouldSync: false,
  price: "0",
};

const STORAGES: GallerySource[] = ["local", "server"];

export function CreateGalleryDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const hasRoot = useSettingsStore((state) => Boolean(state.settings.localRootFolder));
  const hasServer = useServerAddressStore((state) => state.url !== "");
  const loading = useGalleryStore((state) => state.loading);
  const error = useGalleryStore((state) => state.error);
  const [storage, setStorage] = useState<GallerySource>(() => (hasRoot || !hasServer ? "local" : "server"));
  const [form, change] = useGalleryForm(emptyCreateForm);
  const [failed, setFailed] = useState(false);
  // With nowhere to keep a gallery, a create could only fail: say what to set instead.
  const nowhere = !hasRoot && !hasServer;

  // Runs only once the web view's own checks (required name, price step and minimum) have passed.
  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setFailed(false);
    const gallery = await galleryStore.getState().createGallery(galleryRequest(form), storage);
    if (!gallery) {
      setFailed(true);
      return;
    }
    onClose();
    void navigate(galleryRoute(gallery));
  };

  return (
    <Dialog title={t("galleries.create.title")} onClose={onClose} closeLabel={t("common.cancel")}>
      {nowhere ? (
        <div className="space-y-4">
          <p data-create="needs-storage" className="text-sm text-fg">
            {t("galleries.create.needs_storage")}
          </p>
          <div className="flex justify-end gap-3 border-t border-border pt-4">
            <Button variant="secondary" size="md" onClick={onClose}>
              {t("galleries.create.cancel")}
            </Button>
            <Link to="/settings" onClick={onClose} className={buttonVariants({ variant: "primary", size: "md" })}>
              {t("galleries.create.open_settings")}
            </Link>
          </div>
        </div>
      ) : (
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

          <GalleryFields
            texts="create"
            form={form}
            onChange={change}
            server={storage === "server"}
            password={{
              label: t("galleries.create.password"),
              placeholder: t("galleries.create.password_placeholder"),
            }}
          />

          {failed && error && (
            <Alert onDismiss={() => galleryStore.getState().clearError()} dismissLabel={t("common.cancel")}>
              <bdi>{error}</bdi>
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
      )}
    </Dialog>
  );
}
