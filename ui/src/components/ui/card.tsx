import type { HTMLAttributes } from "react";
import { cn } from "@/lib/cn";

/** A white (dark: dark grey) rounded panel with a border. */
export function Card({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("rounded-xl border border-border bg-surface shadow-sm", className)} {...props} />;
}
