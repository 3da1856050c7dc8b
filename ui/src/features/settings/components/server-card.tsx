import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Card } from "@/components/ui/card";
import { Input } from "@/components/ui/field";
import { StatusLine } from "@/components/ui/status-line";
import { errorText } from "@/lib/error-text";
import { getServerUrl, serverApi } from "@/lib/kestrune";
import { serverAddressStore } from "@/stores/server-address-store";

/** The result line of the card's action. */
export interface StatusMessage {
  ok: boolean;
  text: string;
}

/** The Kestrune's address on the Settings page: stored as soon as it is saved, then tested. */
export function ServerCard() {
  const { t } = useTranslation();
  const titleId = useId();
  // Starts from the stored address and then keeps what the user typed, uncleaned.
  const [address, setAddress] = useState(() => serverAddressStore.getState().url);
  const [status, setStatus] = useState<StatusMessage | null>(null);
  const [testing, setTesting] = useState(false);

  async function saveAndTest(event: FormEvent) {
    event.preventDefault();
    if (testing) return;
    serverAddressStore.getState().setUrl(address);
    setStatus(null);
    // Decided on the stored address, so a field of blanks and slashes alone is a removal too.
    if (getServerUrl() === "") {
      setStatus({ ok: true, text: t("settings.kestrune.removed") });
      return;
    }
    setTesting(true);
    try {
      await serverApi.test();
      setStatus({ ok: true, text: t("settings.kestrune.connected") });
    } catch (failure) {
      setStatus({ ok: false, text: errorText(failure) });
    } finally {
      setTesting(false);
    }
  }

  return (
    <Card className="space-y-4 p-6" aria-labelledby={titleId} role="region">
      <div className="space-y-1">
        <h2 id={titleId} className="text-lg font-semibold text-fg">
          {t("settings.kestrune.title")}
        </h2>
        <p className="text-sm text-fg-muted">{t("settings.kestrune.description")}</p>
      </div>
      {/* The address is stored as typed once cleaned: the web view's own URL check stays off. */}
      <form noValidate onSubmit={saveAndTest} className="flex flex-col gap-2 sm:flex-row">
        <Input
          type="url"
          value={address}
          onChange={(event) => setAddress(event.target.value)}
          placeholder="http://192.168.1.20:5000"
          aria-labelledby={titleId}
          autoComplete="off"
          spellCheck={false}
          className="min-w-0 flex-1"
        />
        <Button type="submit" variant="primary" size="md" disabled={testing} className="shrink-0">
          {testing ? t("settings.kestrune.testing") : t("settings.kestrune.save")}
        </Button>
      </form>
      {status && <StatusLine ok={status.ok}>{status.text}</StatusLine>}
    </Card>
  );
}
