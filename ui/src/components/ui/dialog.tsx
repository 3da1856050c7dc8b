import { X } from "lucide-react";
import { useEffect, useId, type ReactNode } from "react";
import { cn } from "@/lib/cn";

export interface DialogProps {
  title: ReactNode;
  /** Called by the close button, and by Escape and the backdrop when `dismissible`. */
  onClose: () => void;
  /** Accessible name of the close button. */
  closeLabel: string;
  /** Escape and a click on the backdrop close the dialog too. */
  dismissible?: boolean;
  /** The title element's id, when something outside refers to it; generated otherwise. */
  titleId?: string;
  className?: string;
  children: ReactNode;
}

/** A modal panel over a half-black backdrop; at most 42 rem wide and 90 % of the window high. */
export function Dialog({ title, onClose, closeLabel, dismissible = false, titleId, className, children }: DialogProps) {
  const generatedId = useId();
  const headingId = titleId ?? generatedId;

  useEffect(() => {
    if (!dismissible) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [dismissible, onClose]);

  // No margin: a parent's space-y-* would otherwise push the fixed backdrop down.
  return (
    <div
      data-testid="dialog-backdrop"
      className="fixed inset-0 z-50 !m-0 flex items-center justify-center bg-black/50 p-4"
      onClick={(event) => {
        if (dismissible && event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        className={cn(
          "max-h-[90vh] w-full max-w-2xl overflow-y-auto rounded-xl bg-surface text-fg shadow-xl",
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
        <div className="px-6 py-4">{children}</div>
      </div>
    </div>
  );
}
