import type { ReactNode } from "react";
import { cn } from "@/lib/cn";

/**
 * A screen's title over its subtitle, with whatever else belongs under them. Both texts take the
 * direction of their own words and wrap anywhere, since a gallery's page shows its name and
 * description here.
 */
export function PageHeading({
  title,
  subtitle,
  children,
  className,
}: {
  title: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <div className={cn("min-w-0", className)}>
      <h1 dir="auto" className="break-words text-2xl font-bold text-fg">
        {title}
      </h1>
      {subtitle && (
        <p dir="auto" className="mt-1 break-words text-fg-muted">
          {subtitle}
        </p>
      )}
      {children}
    </div>
  );
}
