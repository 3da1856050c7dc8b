import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { Badge } from "@/components/ui/badge";
import type { PageGallery } from "@/types/gallery";
import { coverImagePath } from "@/features/galleries/lib/gallery-paths";
import { galleryRoute, sourceOf } from "@/features/galleries/lib/gallery-route";
import { GalleryCover } from "./gallery-cover";

/**
 * React keys for a list of galleries: source and id, with a counter for repeats (a gallery
 * folder copied by hand carries the same id as its original).
 */
export function entryKeys(galleries: PageGallery[]): string[] {
  const seen = new Map<string, number>();
  return galleries.map((gallery) => {
    const key = `${sourceOf(gallery)}:${gallery.id}`;
    const count = seen.get(key) ?? 0;
    seen.set(key, count + 1);
    return count === 0 ? key : `${key}#${count}`;
  });
}

// No resting shadow: the web view paints in software, and a dozen blurred shadows made every
// keystroke in the search field cost three frames.
export const GalleryCard = memo(function GalleryCard({ gallery }: { gallery: PageGallery }) {
  const { t } = useTranslation();
  return (
    <Link
      to={galleryRoute(gallery)}
      data-gallery-card=""
      className="group block overflow-hidden rounded-xl border border-border bg-surface transition-shadow hover:shadow-md"
    >
      <GalleryCover gallery={gallery} pathOf={coverImagePath} zoom />
      <div className="space-y-2 p-4">
        <div>
          <h3 dir="auto" className="truncate font-semibold text-fg">
            {gallery.name}
          </h3>
          <p className="text-sm text-fg-muted">
            {gallery.pictureCount} {t("galleries.items")}
          </p>
        </div>
        <div className="flex items-center gap-2 overflow-hidden whitespace-nowrap">
          {gallery.isPublic ? (
            <Badge tone="ok">{t("galleries.public")}</Badge>
          ) : (
            <Badge tone="neutral">{t("galleries.private")}</Badge>
          )}
          {sourceOf(gallery) === "server" && <Badge tone="info">{t("galleries.server.badge")}</Badge>}
          {gallery.syncedToCloud && <span className="text-xs font-medium text-accent">☁ {t("galleries.synced")}</span>}
        </div>
      </div>
    </Link>
  );
});

// The grid's gap (gap-6) and the window widths at which it takes 2, 3 and 4 columns.
const GAP = 24;
const BREAKPOINTS = [768, 1024, 1280];
/** Rows drawn beyond the visible ones, above and below. */
const OVERSCAN = 2;
/** Rows drawn before the first card has been measured. */
const FIRST_ROWS = 6;

function columnsFor(width: number): number {
  return 1 + BREAKPOINTS.filter((breakpoint) => width >= breakpoint).length;
}

function useColumns(): number {
  const [columns, setColumns] = useState(() => columnsFor(window.innerWidth));
  useEffect(() => {
    const onResize = () => setColumns(columnsFor(window.innerWidth));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return columns;
}

function scrollParent(node: HTMLElement): HTMLElement | null {
  for (let parent = node.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll") return parent;
  }
  return null;
}

interface Rows {
  first: number;
  last: number;
}

/**
 * The gallery cards, drawn only for the rows in and near the visible part of the scrolling
 * area: a studio may hold thousands of galleries, and every drawn card reads its cover file.
 * All cards have one height (one-line name, one-line badges), so a row's place follows from
 * the measured height of a card.
 */
export function GalleryGrid({ galleries }: { galleries: PageGallery[] }) {
  const columns = useColumns();
  const outerRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  /** A card's height plus the gap; 0 until measured. */
  const [pitch, setPitch] = useState(0);
  const [rows, setRows] = useState<Rows>({ first: 0, last: FIRST_ROWS });
  const rowCount = Math.ceil(galleries.length / columns);
  const first = Math.min(rows.first, rowCount);
  const last = Math.min(Math.max(rows.last, first), rowCount);

  const keys = useMemo(() => entryKeys(galleries), [galleries]);
  const drawn = useRef({ first, last });
  drawn.current = { first, last };

  // A card's height follows the column width (16:9 covers), so measure whenever the drawn rows resize.
  useLayoutEffect(() => {
    const inner = innerRef.current;
    if (!inner || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const count = drawn.current.last - drawn.current.first;
      const height = inner.getBoundingClientRect().height;
      if (count === 0 || height === 0) return;
      const next = (height + GAP) / count;
      setPitch((previous) => (Math.abs(previous - next) > 0.5 ? next : previous));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(inner);
    measure();
    return () => observer.disconnect();
  }, []);

  const update = useCallback(() => {
    const outer = outerRef.current;
    if (!outer || pitch === 0) return;
    const scroller = scrollParent(outer);
    const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const viewHeight = scroller ? scroller.clientHeight : window.innerHeight;
    const offset = viewTop - outer.getBoundingClientRect().top;
    const next = {
      first: Math.max(0, Math.floor(offset / pitch) - OVERSCAN),
      last: Math.max(0, Math.ceil((offset + viewHeight) / pitch) + OVERSCAN),
    };
    setRows((previous) => (previous.first === next.first && previous.last === next.last ? previous : next));
  }, [pitch]);

  useLayoutEffect(update, [update, rowCount, columns]);

  useEffect(() => {
    const outer = outerRef.current;
    if (!outer) return;
    const target: HTMLElement | Window = scrollParent(outer) ?? window;
    target.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    return () => {
      target.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
    };
  }, [update]);

  const start = first * columns;
  const end = last * columns;

  return (
    <div ref={outerRef} style={pitch ? { height: Math.max(0, rowCount * pitch - GAP) } : undefined}>
      <div
        ref={innerRef}
        data-testid="gallery-grid"
        className="grid gap-6"
        style={{
          gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
          transform: pitch && first ? `translateY(${first * pitch}px)` : undefined,
        }}
      >
        {galleries.slice(start, end).map((gallery, index) => (
          <GalleryCard key={keys[start + index]} gallery={gallery} />
        ))}
      </div>
    </div>
  );
}
