import type { LucideIcon } from "lucide-react";
import { Card } from "@/components/ui/card";
import { cn } from "@/lib/cn";

export type StatColor = "blue" | "green" | "purple" | "orange";

// A light tint for the square, a strong shade for the icon itself. The synced galleries take the
// primary colour that marks a synced gallery or picture elsewhere.
const tints: Record<StatColor, string> = {
  blue: "bg-info/15 text-info",
  green: "bg-ok/15 text-ok",
  purple: "bg-primary-100 text-accent dark:bg-primary-900/40",
  orange: "bg-warn/15 text-warn",
};

export interface StatCardProps {
  icon: LucideIcon;
  label: string;
  value: number;
  color: StatColor;
}

/** One total of the dashboard: the label over the figure, the icon at the right. */
export function StatCard({ icon: Icon, label, value, color }: StatCardProps) {
  return (
    <Card className="flex items-center justify-between gap-3 p-5" data-stat={color}>
      <div className="min-w-0">
        <p className="break-words text-sm text-fg-muted">{label}</p>
        <p className="mt-1 text-3xl font-bold text-fg">{value}</p>
      </div>
      <div className={cn("flex h-12 w-12 shrink-0 items-center justify-center rounded-lg", tints[color])}>
        <Icon aria-hidden="true" className="h-6 w-6" />
      </div>
    </Card>
  );
}
