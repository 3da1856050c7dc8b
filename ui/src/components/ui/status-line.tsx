import type { ReactNode } from "react";
import { cn } from "@/lib/cn";
import { clampedLines, fullText } from "./long-text";

/**
 * The result line of an action: green when it went well, red when not. A peer's own text (a
 * shop's error body) comes as `detail`, after the line's words and isolated for direction, so
 * that it cannot reorder them; the line as a whole is isolated from what surrounds it.
 */
export function StatusLine({
  ok,
  children,
  detail,
  className,
}: {
  ok: boolean;
  children: ReactNode;
  detail?: string;
  className?: string;
}) {
  return (
    <p
      role="status"
      data-ok={ok}
      dir="auto"
      title={fullText(children, detail)}
      className={cn("text-sm", clampedLines, ok ? "text-ok" : "text-danger", className)}
    >
      {children}
      {detail ? (
        <>
          {" "}
          <bdi>{detail}</bdi>
        </>
      ) : null}
    </p>
  );
}
