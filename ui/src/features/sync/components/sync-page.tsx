import { CircleAlert, CircleCheck, Trash2, TriangleAlert, type LucideIcon } from "lucide-react";
import { memo, useDeferredValue, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Card } from "@/components/ui/card";
import { CheckboxField } from "@/components/ui/field";
import { PageHeading } from "@/components/ui/page-heading";
import { cn } from "@/lib/cn";
import { useDeliveryStore } from "@/stores/delivery-store";
import { useSettingsStore } from "@/stores/settings-store";
import { syncLogStore, useSyncLogStore, type SyncLogEntry, type SyncLogLevel } from "@/stores/sync-log-store";
import { entryTimeText, timeOfDayText } from "@/features/sync/lib/log-time";

export const logLevelStyles: Record<SyncLogLevel, { icon: LucideIcon; iconClass: string; messageClass: string }> = {
  Info: {
    icon: CircleCheck,
    iconClass: "text-accent",
    messageClass: "text-fg",
  },
  Warning: { icon: TriangleAlert, iconClass: "text-warn", messageClass: "text-warn" },
  Error: { icon: CircleAlert, iconClass: "text-danger", messageClass: "text-danger" },
};

// A full history is 300 rows, drawn when the page opens: each row's classes are whole strings
// built once, and its icon is a reference to one drawing of the level's icon, not a copy of it.
const levelIconId = (level: SyncLogLevel) => `sync-level-${level}`;
const rowStyles = Object.fromEntries(
  Object.entries(logLevelStyles).map(([level, style]) => [
    level,
    {
      href: `#${levelIconId(level as SyncLogLevel)}`,
      iconClass: `mt-0.5 h-4 w-5 shrink-0 ${style.iconClass}`,
      messageClass: `min-w-0 flex-1 break-words max-lg:order-last max-lg:basis-full ${style.messageClass}`,
    },
  ]),
) as Record<SyncLogLevel, { href: string; iconClass: string; messageClass: string }>;

/** The three level icons, drawn once for the rows to refer to. */
function LevelIcons() {
  return (
    <svg aria-hidden="true" className="absolute h-0 w-0 overflow-hidden">
      {Object.entries(logLevelStyles).map(([level, { icon: Icon }]) => (
        <symbol key={level} id={levelIconId(level as SyncLogLevel)} viewBox="0 0 24 24">
          <Icon />
        </symbol>
      ))}
    </svg>
  );
}

/** One of the three figures at the top: a caption, a bold value and a small grey line. */
function StatusCard({
  name,
  caption,
  value,
  line,
  cut = false,
}: {
  name: string;
  caption: string;
  value: ReactNode;
  line: string;
  /** A line that may be long (an address) stays on one line, cut with an ellipsis. */
  cut?: boolean;
}) {
  return (
    <Card className="min-w-0 p-5" data-card={name}>
      <p className="truncate text-xs font-medium uppercase tracking-wide text-fg-muted">{caption}</p>
      <div className="mt-2 flex items-center gap-2 text-lg font-bold text-fg" data-value>
        {value}
      </div>
      <p
        dir="auto"
        className={cn("mt-1 text-sm text-fg-muted", cut && "truncate")}
        title={cut && line ? line : undefined}
        data-line
      >
        {line}
      </p>
    </Card>
  );
}

const LogRow = memo(function LogRow({ entry, kindLabel }: { entry: SyncLogEntry; kindLabel: string }) {
  // The stored history only holds the three levels; a stranger one would read as a quiet line.
  const style = rowStyles[entry.level] ?? rowStyles.Info;
  return (
    // On a narrow window the message takes a line of its own under the other columns, which
    // would otherwise leave it a few letters wide. Rows scrolled out of the list are neither laid
    // out nor painted until they come into view.
    <li
      className="flex items-start gap-x-3 gap-y-1 px-5 py-2.5 text-sm [contain-intrinsic-size:auto_2.75rem] [content-visibility:auto] max-lg:flex-wrap"
      data-level={entry.level}
    >
      <span className="w-36 shrink-0 whitespace-nowrap pt-px text-xs leading-5 tabular-nums text-fg-muted">
        {entryTimeText(entry.at)}
      </span>
      {/* The 1.25 rem column itself; the drawing keeps its square shape in its middle. */}
      <svg role="img" aria-label={entry.level} className={style.iconClass}>
        <use href={style.href} />
      </svg>
      <span className="w-24 shrink-0 truncate pt-px text-xs leading-5 text-fg-muted">{kindLabel}</span>
      {/* Texts of the shop and names of galleries, each isolated for direction. */}
      <span dir="auto" className={style.messageClass}>
        {entry.message}
      </span>
      {entry.galleryId !== undefined && (
        <span dir="auto" className="shrink-0 pt-px font-mono text-xs leading-5 text-fg-muted max-lg:ml-auto">
          {entry.galleryId}
        </span>
      )}
    </li>
  );
});

/** More than the 28 rem list shows at once, even with one-line rows. */
const firstRows = 20;

/** Where the exchanges with the cloud shop stand, and their history. */
export function SyncPage() {
  const { t, i18n } = useTranslation();
  const entries = useSyncLogStore((state) => state.entries);
  const pending = useDeliveryStore((state) => state.pending);
  const failed = useDeliveryStore((state) => state.failed);
  const running = useDeliveryStore((state) => state.running);
  const lastRun = useDeliveryStore((state) => state.lastRun);
  const error = useDeliveryStore((state) => state.error);
  const serverEndpoint = useSettingsStore((state) => state.settings.serverEndpoint) ?? "";
  const [problemsOnly, setProblemsOnly] = useState(false);

  const kindLabel = (kind: string) => t(`sync.kind.${kind}` as "sync.kind.gallery");
  const shown = problemsOnly ? entries.filter((entry) => entry.level !== "Info") : entries;
  // The page opens with the rows the list's height can show; the rest of a long history is
  // drawn right after, without holding up the first paint.
  const drawn = useDeferredValue(shown, shown.slice(0, firstRows));
  const reachable = error === null;

  return (
    <section data-screen="sync" className="space-y-6">
      <PageHeading title={t("sync.title")} subtitle={t("sync.subtitle")} />

      <div className="grid gap-4 lg:grid-cols-3">
        <StatusCard
          name="cloud"
          caption={t("sync.cloud")}
          value={
            <>
              <span
                aria-hidden="true"
                className={cn("h-2.5 w-2.5 shrink-0 rounded-full", reachable ? "bg-primary-500" : "bg-danger")}
              />
              <span className="truncate">{t(reachable ? "sync.reachable" : "sync.unreachable")}</span>
            </>
          }
          line={serverEndpoint}
          cut
        />
        <StatusCard
          name="originals"
          caption={t("sync.originals")}
          value={
            <span className="truncate">
              {running ? t("sync.sending") : t("sync.waiting", { count: pending.length })}
            </span>
          }
          line={failed.length > 0 ? t("sync.failed", { count: failed.length }) : t("sync.originals_hint")}
        />
        <StatusCard
          name="last-check"
          caption={t("sync.last_check")}
          value={
            <span className="truncate tabular-nums">
              {lastRun === null ? "—" : timeOfDayText(lastRun, i18n.language)}
            </span>
          }
          line={t("sync.last_check_hint")}
        />
      </div>

      <Card data-card="history">
        <div className="flex flex-wrap items-center justify-between gap-3 border-b border-border px-5 py-3">
          <h2 className="text-lg font-semibold text-fg">{t("sync.history")}</h2>
          <div className="flex items-center gap-4">
            <CheckboxField
              label={t("sync.problems_only")}
              checked={problemsOnly}
              onChange={(event) => setProblemsOnly(event.target.checked)}
            />
            <Button
              variant="secondary"
              size="sm"
              title={t("sync.clear")}
              onClick={() => syncLogStore.getState().clear()}
            >
              <Trash2 aria-hidden="true" className="h-4 w-4" />
              {t("sync.clear")}
            </Button>
          </div>
        </div>
        <LevelIcons />
        {shown.length === 0 ? (
          <p className="px-5 py-10 text-center text-sm text-fg-muted">{t("sync.empty")}</p>
        ) : (
          <ul className="max-h-[28rem] divide-y divide-border overflow-y-auto" data-history>
            {drawn.map((entry) => (
              <LogRow key={entry.id} entry={entry} kindLabel={kindLabel(entry.kind)} />
            ))}
          </ul>
        )}
      </Card>
    </section>
  );
}
