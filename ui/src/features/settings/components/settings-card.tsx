import type { LucideIcon } from "lucide-react";
import type { HTMLAttributes, ReactNode } from "react";
import { Card } from "@/components/ui/card";
import { cn } from "@/lib/cn";

/** A card of the Settings page: an icon badge in the primary colour, the title, the content. */
export function SettingsCard({
  icon: Icon,
  title,
  className,
  children,
  ...props
}: {
  icon: LucideIcon;
  title: ReactNode;
} & Omit<HTMLAttributes<HTMLDivElement>, "title">) {
  return (
    <Card className={cn("p-6", className)} {...props}>
      <div className="mb-4 flex items-center gap-3">
        <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-primary-100 text-accent dark:bg-primary-900/40">
          <Icon aria-hidden="true" className="h-5 w-5" />
        </span>
        <h2 className="text-lg font-semibold text-fg">{title}</h2>
      </div>
      <div className="space-y-4">{children}</div>
    </Card>
  );
}
