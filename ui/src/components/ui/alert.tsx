import { AlertCircle, X } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/lib/cn";
import { clampedLines, fullText } from "./long-text";

/**
 * A red line reporting a failure, with a button that dismisses it. Its text is isolated for
 * direction and, being often a peer's, clamped to a few lines with the whole on hover.
 */
export function Alert({
  children,
  onDismiss,
  dismissLabel,
  className,
}: {
  children: ReactNode;
  onDismiss?: () => void;
  dismissLabel?: string;
  className?: string;
}) {
  return (
    <div
      role="alert"
      className={cn(
        "flex items-start gap-2 rounded-lg border border-danger/30 bg-danger/10 px-4 py-3 text-sm text-danger",
        className,
      )}
    >
      <AlertCircle aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0" />
      <div dir="auto" title={fullText(children)} className={cn("flex-1", clampedLines)}>
        {children}
      </div>
      {onDismiss && (
        <button
          type="button"
          onClick={onDismiss}
          aria-label={dismissLabel}
          title={dismissLabel}
          className="shrink-0 rounded p-0.5 hover:bg-danger/10"
        >
          <X aria-hidden="true" className="h-4 w-4" />
        </button>
      )}
    </div>
  );
}
