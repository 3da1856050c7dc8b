import type { ReactNode } from "react";
import { cn } from "@/lib/cn";

/** The result line of an action: green when it went well, red when not. */
export function StatusLine({ ok, children, className }: { ok: boolean; children: ReactNode; className?: string }) {
  return (
    <p role="status" data-ok={ok} className={cn("text-sm", ok ? "text-ok" : "text-danger", className)}>
      {children}
    </p>
  );
}
