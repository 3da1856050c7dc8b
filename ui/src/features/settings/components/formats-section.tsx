import { ArrowDown, ArrowUp, CloudDownload, Plus, Save, Tag, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/field";
import { StatusLine } from "@/components/ui/status-line";
import { formatsApi, type ShopFormat } from "@/lib/cloud";
import { useSettingsStore } from "@/stores/settings-store";
import {
  failureDetail,
  formatsAreValid,
  formatsLimit,
  formatsToSave,
  isFormatList,
  newFormat,
  priceOf,
} from "@/features/settings/lib/format-rules";
import { SettingsCard } from "./settings-card";

/** One row of the editor: the format, and the price as typed so the field keeps what the user sees. */
interface Row {
  key: number;
  format: ShopFormat;
  priceText: string;
}

type MessageKey =
  | "settings.formats.saved"
  | "settings.formats.load_failed"
  | "settings.formats.save_failed"
  | "settings.formats.too_many";

/** The result line, translated when shown so that it follows a change of language. */
interface Message {
  ok: boolean;
  key: MessageKey;
  failure?: unknown;
  /** The number of formats of a list too long to show. */
  total?: number;
}

let lastRowKey = 0;

function rowOf(format: ShopFormat): Row {
  return { key: ++lastRowKey, format, priceText: String(format.price) };
}

/** The card that edits the sale formats kept in the studio's Quorvane account. */
export function FormatsSection() {
  const { t, i18n } = useTranslation();
  // The saved values, not the Settings page's unsaved fields.
  const apiKey = useSettingsStore((state) => state.settings.apiKey);
  const endpoint = useSettingsStore((state) => state.settings.serverEndpoint);
  const hasKey = typeof apiKey === "string" && apiKey !== "";

  const [rows, setRows] = useState<Row[]>([]);
  const [pending, setPending] = useState(0);
  const [changed, setChanged] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  // A list from the shop too long to show: neither shown nor editable, so no save can replace it.
  const [tooMany, setTooMany] = useState(false);
  const lastLoad = useRef(0);
  // A load and a save may run together: busy until both have answered.
  const busy = pending > 0;

  useEffect(() => {
    if (!hasKey) return;
    // An answer for an address or key that has changed since must not replace a newer list.
    const load = ++lastLoad.current;
    setPending((count) => count + 1);
    setMessage(null);
    formatsApi
      .getFormats()
      .then(
        (answer: unknown) => {
          if (load !== lastLoad.current) return;
          if (!isFormatList(answer)) {
            setMessage({ ok: false, key: "settings.formats.load_failed" });
            return;
          }
          show(answer);
          setChanged(false);
        },
        (failure: unknown) => {
          if (load === lastLoad.current) setMessage({ ok: false, key: "settings.formats.load_failed", failure });
        },
      )
      .finally(() => setPending((count) => count - 1));
  }, [hasKey, apiKey, endpoint]);

  /** The shop's list as the rows, unless it is too long to show. */
  function show(list: ShopFormat[]) {
    const refused = list.length > formatsLimit;
    setTooMany(refused);
    setRows(refused ? [] : list.map(rowOf));
    if (refused) setMessage({ ok: false, key: "settings.formats.too_many", total: list.length });
  }

  // In the language shown: the detected one may be no locale at all (the "C" of a bare system).
  const count = (value: number) => new Intl.NumberFormat(i18n.resolvedLanguage).format(value);

  const formats = rows.map((row) => row.format);
  const valid = formatsAreValid(formats);

  function edit(change: (rows: Row[]) => Row[]) {
    setRows(change);
    setChanged(true);
  }

  function editRow(index: number, change: (row: Row) => Row) {
    edit((current) => current.map((row, at) => (at === index ? change(row) : row)));
  }

  function move(index: number, by: -1 | 1) {
    edit((current) => {
      const next = [...current];
      const moved = next.splice(index, 1);
      next.splice(index + by, 0, ...moved);
      return next;
    });
  }

  async function save() {
    setPending((count) => count + 1);
    setMessage(null);
    try {
      const sent = formatsToSave(formats);
      const answer: unknown = await formatsApi.saveFormats(sent);
      // Any 2xx answer means stored; one without the list (a 204) leaves the list as it was sent.
      setChanged(false);
      setMessage({ ok: true, key: "settings.formats.saved" });
      show(isFormatList(answer) ? answer : sent);
    } catch (failure) {
      setMessage({ ok: false, key: "settings.formats.save_failed", failure });
    } finally {
      setPending((count) => count - 1);
    }
  }

  return (
    <SettingsCard icon={Tag} title={t("settings.formats.title")} data-card="formats">
      <div className="space-y-2 text-sm text-fg-muted">
        <p>{t("settings.formats.description")}</p>
        <p>{t("settings.formats.digital_help")}</p>
      </div>

      {!hasKey ? (
        <p className="rounded-lg border border-warn/30 bg-warn/10 px-4 py-3 text-sm text-warn">
          {t("settings.formats.no_api_key")}
        </p>
      ) : (
        <>
          <ul className="space-y-2">
            {rows.map((row, index) => (
              // Narrow windows give the name a line of its own, the row's controls the next.
              <li
                key={row.key}
                className="flex flex-wrap items-center gap-2 rounded-lg border border-border p-2 lg:flex-nowrap lg:border-0 lg:p-0"
              >
                <div className="relative min-w-0 basis-full lg:flex-1 lg:basis-auto">
                  <Input
                    value={row.format.name}
                    maxLength={100}
                    placeholder={t("settings.formats.name")}
                    aria-label={t("settings.formats.name")}
                    className={row.format.isDigital ? "pr-9" : undefined}
                    onChange={(event) => {
                      const name = event.target.value;
                      editRow(index, (r) => ({ ...r, format: { ...r.format, name } }));
                    }}
                  />
                  {row.format.isDigital && (
                    <span
                      role="img"
                      aria-label={t("settings.formats.digital")}
                      title={t("settings.formats.digital")}
                      className="absolute inset-y-0 right-3 flex items-center text-accent"
                    >
                      <CloudDownload aria-hidden="true" className="h-4 w-4" />
                    </span>
                  )}
                </div>
                <div className="flex shrink-0 items-center gap-2">
                  <div className="flex items-center gap-1">
                    <Input
                      type="number"
                      min={0}
                      step={0.01}
                      value={row.priceText}
                      aria-label={t("settings.formats.price")}
                      aria-invalid={!(row.format.price >= 0)}
                      className="w-24"
                      // Every input, not only the changes React sees: from an unreadable text
                      // back to an emptied field the value stays "" while the price does change.
                      onInput={(event) => {
                        const field = event.currentTarget;
                        const price = priceOf(field);
                        editRow(index, (r) => ({ ...r, priceText: field.value, format: { ...r.format, price } }));
                      }}
                    />
                    <span className="text-sm text-fg-muted">€</span>
                  </div>
                  <Button label={t("settings.formats.up")} disabled={index === 0} onClick={() => move(index, -1)}>
                    <ArrowUp aria-hidden="true" className="h-4 w-4" />
                  </Button>
                  <Button
                    label={t("settings.formats.down")}
                    disabled={index === rows.length - 1}
                    onClick={() => move(index, 1)}
                  >
                    <ArrowDown aria-hidden="true" className="h-4 w-4" />
                  </Button>
                  {/* One width for the pill and the remove button, so the rows' controls line up. */}
                  <div className="flex w-32">
                    {row.format.isDigital ? (
                      <Badge tone="primary" className="whitespace-nowrap">
                        {t("settings.formats.digital")}
                      </Badge>
                    ) : (
                      <Button
                        label={t("settings.formats.remove")}
                        className="text-danger hover:bg-danger/10 hover:text-danger"
                        onClick={() => edit((current) => current.filter((_, at) => at !== index))}
                      >
                        <Trash2 aria-hidden="true" className="h-4 w-4" />
                      </Button>
                    )}
                  </div>
                </div>
              </li>
            ))}
          </ul>

          <div className="flex flex-wrap items-center justify-between gap-3">
            <Button
              variant="secondary"
              size="sm"
              disabled={busy || tooMany}
              onClick={() => edit((current) => [...current, rowOf(newFormat(current.length))])}
            >
              <Plus aria-hidden="true" className="h-4 w-4" />
              {t("settings.formats.add")}
            </Button>
            <div className="flex flex-wrap items-center justify-end gap-3">
              {message && (
                <StatusLine ok={message.ok} detail={message.ok ? undefined : failureDetail(message.failure)}>
                  {t(message.key, { total: count(message.total ?? 0), limit: count(formatsLimit) })}
                </StatusLine>
              )}
              <Button
                variant="primary"
                size="sm"
                disabled={busy || tooMany || !changed || !valid}
                onClick={() => void save()}
              >
                <Save aria-hidden="true" className="h-4 w-4" />
                {busy ? t("common.saving") : t("settings.formats.save")}
              </Button>
            </div>
          </div>
        </>
      )}
    </SettingsCard>
  );
}
