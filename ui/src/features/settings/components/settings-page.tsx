import { Folder, Globe, Key, KeyRound, Save, Trash2, User, type LucideIcon } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { LocalImage } from "@/components/local-image";
import { Button } from "@/components/ui/button";
import { Field, Input } from "@/components/ui/field";
import { PageHeading } from "@/components/ui/page-heading";
import { StatusLine } from "@/components/ui/status-line";
import { defaultEndpoint } from "@/config/default-endpoint";
import { cn } from "@/lib/cn";
import { firstPath, openDialog } from "@/lib/commands/open-dialog";
import { settingsStore, useSettingsStore } from "@/stores/settings-store";
import { FormatsSection } from "./formats-section";
import { ServerCard } from "./server-card";
import { SettingsCard } from "./settings-card";
import { copiesFrom, emptyOwner, settingsToSave, type SettingsCopies } from "@/features/settings/lib/settings-copies";

const languages = [
  { code: "en", label: "settings.language.english" },
  { code: "fr", label: "settings.language.french" },
] as const;

/** An icon, then the control (which fills the row) and any button after it. */
function IconRow({ icon: Icon, children }: { icon: LucideIcon; children: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <Icon aria-hidden="true" className="h-5 w-5 shrink-0 text-fg-muted" />
      {children}
    </div>
  );
}

export function SettingsPage() {
  const { t, i18n } = useTranslation();
  const settings = useSettingsStore((state) => state.settings);
  const loading = useSettingsStore((state) => state.loading);

  const [copies, setCopies] = useState<SettingsCopies>(() => copiesFrom(settings, emptyOwner()));
  // The copies follow every change of the stored settings (their load, a save's answer).
  const [seededFrom, setSeededFrom] = useState(settings);
  if (seededFrom !== settings) {
    setSeededFrom(settings);
    setCopies((current) => copiesFrom(settings, current.owner));
  }
  const [saveError, setSaveError] = useState<string | null>(null);

  const change = (fields: Partial<SettingsCopies>) => setCopies((current) => ({ ...current, ...fields }));
  const setWatermark = (watermarkPath: string) =>
    setCopies((current) => ({ ...current, owner: { ...current.owner, watermarkPath } }));

  async function browseRootFolder() {
    try {
      const chosen = await openDialog({
        directory: true,
        multiple: false,
        title: t("settings.storage.select_folder_title"),
      });
      if (typeof chosen === "string") change({ rootFolder: chosen });
    } catch (error) {
      console.error("Error selecting folder:", error);
    }
  }

  async function selectWatermark() {
    try {
      const chosen = firstPath(
        await openDialog({
          multiple: false,
          title: t("settings.owner_info.select_watermark"),
          filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }],
        }),
      );
      if (chosen !== null) setWatermark(chosen);
    } catch (error) {
      console.error(error);
    }
  }

  async function save() {
    setSaveError(null);
    // A failed save leaves the stored settings, and so the user's edits, as they were.
    const saved = await settingsStore.getState().saveSettings(settingsToSave(copies));
    if (!saved.ok) {
      setSaveError(saved.error);
      return;
    }
    window.alert(t("settings.save_success"));
  }

  const watermark = copies.owner.watermarkPath;

  return (
    <section data-screen="settings" className="mx-auto max-w-4xl space-y-6">
      <PageHeading title={t("settings.title")} subtitle={t("settings.subtitle")} />

      <ServerCard />

      <SettingsCard icon={Key} title={t("settings.api.title")} data-card="api">
        <Field label={t("settings.api.endpoint")} hint={t("settings.api.endpoint_help")}>
          {(id) => (
            <IconRow icon={Globe}>
              <Input
                id={id}
                type="url"
                value={copies.endpoint}
                placeholder={defaultEndpoint}
                onChange={(event) => change({ endpoint: event.target.value })}
                className="min-w-0 flex-1"
              />
              <Button
                variant="secondary"
                size="md"
                disabled={copies.endpoint === defaultEndpoint}
                onClick={() => change({ endpoint: defaultEndpoint })}
                className="shrink-0"
              >
                {t("settings.api.endpoint_default")}
              </Button>
            </IconRow>
          )}
        </Field>
        <Field label={t("settings.api.api_key")}>
          {(id) => (
            <IconRow icon={KeyRound}>
              <Input
                id={id}
                type="password"
                autoComplete="off"
                value={copies.apiKey}
                placeholder={t("settings.api.api_key_placeholder")}
                onChange={(event) => change({ apiKey: event.target.value })}
                className="min-w-0 flex-1"
              />
            </IconRow>
          )}
        </Field>
      </SettingsCard>

      <FormatsSection />

      <SettingsCard icon={Globe} title={t("settings.language.title")} data-card="language">
        <div className="flex flex-wrap gap-3">
          {languages.map(({ code, label }) => {
            // The language shown: a code without a table of its own ("de-DE") shows English.
            const current = (i18n.resolvedLanguage ?? i18n.language).startsWith(code);
            return (
              <Button
                key={code}
                size="md"
                aria-pressed={current}
                onClick={() => void i18n.changeLanguage(code)}
                className={cn(
                  "border-2",
                  current
                    ? "border-primary-600 bg-primary-50 text-accent hover:bg-primary-50 hover:text-accent dark:bg-primary-900/20 dark:text-primary-300 dark:hover:bg-primary-900/20 dark:hover:text-primary-300"
                    : "border-border text-fg",
                )}
              >
                {t(label)}
              </Button>
            );
          })}
        </div>
      </SettingsCard>

      <SettingsCard icon={Folder} title={t("settings.storage.title")} data-card="storage">
        <Field label={t("settings.storage.root_folder")} hint={t("settings.storage.folder_help")}>
          {(id) => (
            <IconRow icon={Folder}>
              <Input
                id={id}
                readOnly
                value={copies.rootFolder}
                placeholder={t("settings.storage.no_folder")}
                className="min-w-0 flex-1 cursor-not-allowed text-fg-muted"
              />
              <Button variant="secondary" size="md" onClick={() => void browseRootFolder()} className="shrink-0">
                {t("common.browse")}
              </Button>
            </IconRow>
          )}
        </Field>
      </SettingsCard>

      <SettingsCard icon={User} title={t("settings.owner_info.title")} data-card="pictures">
        <div className="space-y-1">
          <p className="text-sm font-medium text-fg">{t("settings.owner_info.watermark")}</p>
          <div className="flex flex-wrap items-center gap-3">
            <div className="flex h-20 w-40 shrink-0 items-center justify-center overflow-hidden rounded-lg border border-border bg-muted">
              {watermark ? (
                <LocalImage
                  src={watermark}
                  alt={t("settings.owner_info.watermark")}
                  className="h-full w-full object-contain"
                />
              ) : (
                <span className="px-2 text-center text-sm italic text-fg-muted">
                  {t("settings.owner_info.no_watermark")}
                </span>
              )}
            </div>
            <Button variant="secondary" size="md" onClick={() => void selectWatermark()}>
              {t("settings.owner_info.select_watermark")}
            </Button>
            {watermark && (
              <Button
                variant="danger"
                size="icon"
                label={t("settings.owner_info.remove_watermark")}
                onClick={() => setWatermark("")}
              >
                <Trash2 aria-hidden="true" className="h-4 w-4" />
              </Button>
            )}
          </div>
          <p className="text-xs text-fg-muted">{t("settings.owner_info.watermark_help")}</p>
        </div>
      </SettingsCard>

      <div className="flex flex-wrap items-center justify-end gap-3">
        {saveError !== null && <StatusLine ok={false}>{saveError}</StatusLine>}
        <Button variant="primary" size="md" disabled={loading} onClick={() => void save()}>
          <Save aria-hidden="true" className="h-4 w-4" />
          {loading ? t("common.saving") : t("settings.save_settings")}
        </Button>
      </div>
    </section>
  );
}
