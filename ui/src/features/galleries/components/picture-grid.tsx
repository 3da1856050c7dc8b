import { CheckCircle, Image as ImageIcon, Trash2, type LucideIcon } from "lucide-react";
import {
  createContext,
  memo,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type RefObject,
} from "react";
import { useTranslation } from "react-i18next";
import { GalleryImage } from "@/components/local-image";
import { cn } from "@/lib/cn";
import type { Picture } from "@/types/gallery";

type NearCallback = (near: boolean) => void;

interface NearTracker {
  /** Calls back with whether the element is within reach of the visible area; answers the undo. */
  observe(element: Element, callback: NearCallback): () => void;
  disconnect(): void;
}

/** The element whose scrolling moves the tiles (the layout's main area), or null for the window. */
function scrollParent(element: Element): Element | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

/**
 * One observer for all tiles of a grid. Tiles within one screen height above or below the visible
 * area count as near: only they read their picture files, and a tile that moves further away drops
 * its picture (and its object URL), so a gallery of a thousand pictures never holds them all.
 */
function createNearTracker(): NearTracker {
  const callbacks = new Map<Element, NearCallback>();
  let observer: IntersectionObserver | null = null;
  return {
    observe(element, callback) {
      if (typeof IntersectionObserver === "undefined") {
        callback(true);
        return () => {};
      }
      // Made at the first tile, since the tiles' effects run before the grid's own.
      observer ??= new IntersectionObserver(
        (entries) => {
          for (const entry of entries) callbacks.get(entry.target)?.(entry.isIntersecting);
        },
        { root: scrollParent(element), rootMargin: "100% 0px" },
      );
      callbacks.set(element, callback);
      observer.observe(element);
      return () => {
        callbacks.delete(element);
        observer?.unobserve(element);
      };
    },
    disconnect() {
      observer?.disconnect();
      observer = null;
      callbacks.clear();
    },
  };
}

const NearContext = createContext<NearTracker | null>(null);

function useNear(ref: RefObject<Element | null>): boolean {
  const tracker = useContext(NearContext);
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (!tracker || !ref.current) return;
    return tracker.observe(ref.current, setNear);
  }, [tracker, ref]);
  return near;
}

export interface PictureGridProps {
  pictures: Picture[];
  /** The file path or web address of a picture's thumbnail. */
  imageSource: (picture: Picture) => string;
  onSetCover: (picture: Picture) => void;
  onDelete: (picture: Picture) => void;
}

/**
 * Tiles are keyed by file name, which stays with its picture when a deletion renumbers the ids of
 * the pictures after it (so their images are not read again); a name given twice (a server may
 * allow it) gets its position among the same names appended.
 */
export function tileKeys(pictures: Picture[]): string[] {
  const seen = new Map<string, number>();
  return pictures.map(({ originalFileName: name }) => {
    const count = seen.get(name) ?? 0;
    seen.set(name, count + 1);
    return count === 0 ? name : `${name}\u0000${count}`;
  });
}

/** The gallery's pictures as tiles, in the order given. */
export function PictureGrid({ pictures, imageSource, onSetCover, onDelete }: PictureGridProps) {
  const [tracker] = useState(createNearTracker);
  useEffect(() => () => tracker.disconnect(), [tracker]);
  const keys = tileKeys(pictures);
  const { t } = useTranslation();
  const labels = useMemo<TileLabels>(
    () => ({
      setCover: t("galleries.detail.set_cover"),
      setCoverOf: (name) => t("galleries.detail.set_cover_named", { name }),
      delete: t("galleries.detail.delete_picture"),
      deleteOf: (name) => t("galleries.detail.delete_picture_named", { name }),
      synced: t("galleries.synced"),
    }),
    [t],
  );
  const grid = useRef<HTMLUListElement>(null);
  useFocusAfterRemoval(grid, keys);

  return (
    <NearContext.Provider value={tracker}>
      <ul
        ref={grid}
        tabIndex={-1}
        data-pictures
        className="grid grid-cols-2 gap-4 focus:outline-none sm:grid-cols-3 lg:grid-cols-4 xl:grid-cols-5 2xl:grid-cols-6"
      >
        {pictures.map((picture, index) => (
          <PictureTile
            key={keys[index]}
            tileKey={keys[index]!}
            picture={picture}
            src={imageSource(picture)}
            labels={labels}
            onSetCover={onSetCover}
            onDelete={onDelete}
          />
        ))}
      </ul>
    </NearContext.Provider>
  );
}

/**
 * When the focused tile goes away (its picture deleted), focus moves to the tile that took its place,
 * else to the one before it, else to the grid, rather than falling back to the page's body.
 */
function useFocusAfterRemoval(grid: RefObject<HTMLUListElement | null>, keys: string[]) {
  const focused = useRef<{ key: string; index: number } | null>(null);
  useEffect(() => {
    const list = grid.current;
    if (!list) return;
    const onFocus = (event: FocusEvent) => {
      const tile = (event.target as Element).closest<HTMLElement>("li[data-key]");
      const key = tile?.dataset.key;
      focused.current = key === undefined ? null : { key, index: Array.from(list.children).indexOf(tile!) };
    };
    list.addEventListener("focusin", onFocus);
    return () => list.removeEventListener("focusin", onFocus);
  }, [grid]);

  useLayoutEffect(() => {
    const list = grid.current;
    const was = focused.current;
    if (!list || !was || keys.includes(was.key)) return;
    focused.current = null;
    // Focus elsewhere (a dialog, another control) stays where it is.
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    const tiles = list.querySelectorAll<HTMLElement>("li[data-key]");
    (tiles[Math.min(was.index, tiles.length - 1)] ?? list).focus();
  }, [grid, keys]);
}

function OverlayButton({
  icon: Icon,
  label,
  name,
  className,
  onClick,
}: {
  icon: LucideIcon;
  label: string;
  /** The accessible name: the label with the picture's name. */
  name: string;
  className: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={name}
      onClick={onClick}
      className={cn(
        "flex max-w-full items-center gap-1.5 rounded-full px-3 py-2 text-sm font-medium shadow",
        className,
      )}
    >
      <Icon aria-hidden="true" className="h-4 w-4 shrink-0" />
      <span className="truncate">{label}</span>
    </button>
  );
}

interface TileLabels {
  setCover: string;
  setCoverOf: (name: string) => string;
  delete: string;
  deleteOf: (name: string) => string;
  synced: string;
}

interface PictureTileProps {
  tileKey: string;
  picture: Picture;
  src: string;
  labels: TileLabels;
  onSetCover: (picture: Picture) => void;
  onDelete: (picture: Picture) => void;
}

// Memoised: a fetch after a change hands new picture objects, but a tile whose facts stayed the
// same need not render again (1,000 tiles would otherwise all redo their work). A tile far from
// view is only its frame and its name: its picture and its action layer come when it nears.
const PictureTile = memo(
  function PictureTile({ tileKey, picture, src, labels, onSetCover, onDelete }: PictureTileProps) {
    const ref = useRef<HTMLLIElement>(null);
    const near = useNear(ref);
    const name = picture.originalFileName;

    return (
      <li
        ref={ref}
        data-picture={name}
        data-key={tileKey}
        tabIndex={-1}
        className="gallery-card rounded-lg border border-border bg-surface shadow-sm"
      >
        <div className="group relative aspect-square overflow-hidden bg-muted">
          {near && (
            <>
              <GalleryImage
                src={src}
                alt={name}
                className="h-full w-full object-cover transition-transform duration-500 group-hover:scale-110"
              />
              <div className="gallery-overlay absolute inset-0 flex flex-col items-center justify-center gap-2 bg-black/60 p-1 backdrop-blur-sm focus-within:!pointer-events-auto focus-within:!opacity-100">
                <OverlayButton
                  icon={ImageIcon}
                  label={labels.setCover}
                  name={labels.setCoverOf(name)}
                  className="bg-white text-gray-900 hover:bg-gray-100"
                  onClick={() => onSetCover(picture)}
                />
                <OverlayButton
                  icon={Trash2}
                  label={labels.delete}
                  name={labels.deleteOf(name)}
                  className="bg-red-600 text-white hover:bg-red-700"
                  onClick={() => onDelete(picture)}
                />
              </div>
            </>
          )}
        </div>
        <div className="flex items-center gap-1 px-3 py-2">
          <p dir="auto" className="min-w-0 flex-1 truncate text-sm text-fg" title={name}>
            {name}
          </p>
          {picture.syncedToCloud && (
            <span title={labels.synced} className="shrink-0 text-accent">
              <CheckCircle aria-label={labels.synced} className="h-4 w-4" />
            </span>
          )}
        </div>
      </li>
    );
  },
  (before, after) =>
    before.tileKey === after.tileKey &&
    before.src === after.src &&
    before.labels === after.labels &&
    before.onSetCover === after.onSetCover &&
    before.onDelete === after.onDelete &&
    before.picture.id === after.picture.id &&
    before.picture.originalFileName === after.picture.originalFileName &&
    before.picture.thumbnailPath === after.picture.thumbnailPath &&
    before.picture.syncedToCloud === after.picture.syncedToCloud,
);
