import { X } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "@/lib/cn";

export interface DialogProps {
  title: ReactNode;
  /** Called by the close button, by Escape, and by the backdrop when `dismissible`. */
  onClose: () => void;
  /** Accessible name of the close button. */
  closeLabel: string;
  /** A click on the backdrop closes the dialog too. */
  dismissible?: boolean;
  /** The title element's id, when something outside refers to it; generated otherwise. */
  titleId?: string;
  className?: string;
  children: ReactNode;
}

const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]",
  '[contenteditable]:not([contenteditable="false"])',
].join(",");

/** The elements Tab reaches inside `root`, in document order. */
export function tabbables(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (element) => element.tabIndex >= 0 && !element.closest("[inert], [hidden]"),
  );
}

/**
 * Makes everything in the body but `keep` inert (out of reach of the pointer, Tab and assistive
 * technology); gives the undo, which leaves alone what was inert already.
 */
function makeOthersInert(keep: Element): () => void {
  const marked = Array.from(document.body.children).filter(
    (element) => element !== keep && !element.hasAttribute("inert"),
  );
  for (const element of marked) element.setAttribute("inert", "");
  return () => {
    for (const element of marked) element.removeAttribute("inert");
  };
}

/**
 * A modal panel over a half-black backdrop; at most 42 rem wide and 90 % of the window high. It
 * holds the keyboard while open: focus moves into it, Tab and Shift+Tab go round inside it, the
 * page behind is inert, and on closing focus goes back to what had it before.
 */
export function Dialog({ title, onClose, closeLabel, dismissible = false, titleId, className, children }: DialogProps) {
  const generatedId = useId();
  const headingId = titleId ?? generatedId;
  const backdrop = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useLayoutEffect(() => {
    close.current = onClose;
  });

  // Before paint, so that no frame shows the page behind as still reachable.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const undoInert = makeOthersInert(backdrop.current!);
    // A field that asks for focus itself (autoFocus) keeps it; else the first control of the content.
    if (!panel.current!.contains(document.activeElement)) {
      (tabbables(body.current!)[0] ?? tabbables(panel.current!)[0] ?? panel.current!).focus();
    }
    return () => {
      undoInert();
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const keepTabInside = (event: KeyboardEvent) => {
    if (event.key !== "Tab") return;
    const reachable = tabbables(panel.current!);
    const first = reachable[0];
    const last = reachable[reachable.length - 1];
    const active = document.activeElement;
    const inside = panel.current!.contains(active);
    if (!first || !last) {
      event.preventDefault();
      panel.current!.focus();
    } else if (event.shiftKey && (active === first || !inside || active === panel.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !inside)) {
      event.preventDefault();
      first.focus();
    }
  };

  // No margin: a parent's space-y-* would otherwise push the fixed backdrop down. In the body, so
  // that everything else can be made inert.
  return createPortal(
    <div
      ref={backdrop}
      data-testid="dialog-backdrop"
      className="fixed inset-0 z-50 !m-0 flex items-center justify-center bg-black/50 p-4"
      onKeyDown={keepTabInside}
      onClick={(event) => {
        if (dismissible && event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
        className={cn(
          "max-h-[90vh] w-full max-w-2xl overflow-y-auto rounded-xl bg-surface text-fg shadow-xl focus:outline-none",
          className,
        )}
      >
        <div className="flex items-center justify-between gap-4 border-b border-border px-6 py-4">
          <h2 id={headingId} className="text-xl font-semibold">
            {title}
          </h2>
          <button
            type="button"
            onClick={onClose}
            aria-label={closeLabel}
            title={closeLabel}
            className="rounded-lg p-1 text-fg-muted hover:bg-muted hover:text-fg"
          >
            <X aria-hidden="true" className="h-5 w-5" />
          </button>
        </div>
        <div ref={body} className="px-6 py-4">
          {children}
        </div>
      </div>
    </div>,
    document.body,
  );
}
