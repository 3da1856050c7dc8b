import { Loader2 } from "lucide-react";
import { cn } from "@/lib/cn";

/** A turning circle; decorative unless a label is given. */
export function Spinner({ className, label }: { className?: string; label?: string }) {
  return (
    <Loader2
      aria-hidden={label ? undefined : true}
      aria-label={label}
      role={label ? "status" : undefined}
      className={cn("h-5 w-5 animate-spin", className)}
    />
  );
}
