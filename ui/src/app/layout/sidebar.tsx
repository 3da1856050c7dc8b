import { House, Image, RefreshCw, Settings, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link, useLocation } from "react-router";
import { cn } from "@/lib/cn";

interface NavEntry {
  path: string;
  icon: LucideIcon;
  label: "sidebar.dashboard" | "sidebar.galleries" | "sidebar.sync" | "sidebar.settings";
}

const entries: NavEntry[] = [
  { path: "/", icon: House, label: "sidebar.dashboard" },
  { path: "/galleries", icon: Image, label: "sidebar.galleries" },
  { path: "/sync", icon: RefreshCw, label: "sidebar.sync" },
  { path: "/settings", icon: Settings, label: "sidebar.settings" },
];

export function Sidebar() {
  const { t } = useTranslation();
  const { pathname } = useLocation();

  return (
    <aside className="flex w-64 shrink-0 flex-col border-r border-border bg-surface">
      <div className="flex items-center gap-3 border-b border-border p-6">
        <img src="/logo.svg" alt="Vellomar" className="h-16 w-16 shrink-0" />
        <div className="min-w-0">
          {/* Product lines stay English in every language. */}
          <h1 className="text-xl font-bold text-fg">Vellomar</h1>
          <p className="text-xs text-fg-muted">Gallery Manager</p>
        </div>
      </div>

      <nav className="flex-1 space-y-2 overflow-y-auto p-4">
        {entries.map(({ path, icon: Icon, label }) => {
          // Exact match only: no entry is active on a gallery's own page.
          const active = pathname === path;
          return (
            <Link
              key={path}
              to={path}
              aria-current={active ? "page" : undefined}
              className={cn(
                "flex items-center gap-3 rounded-lg px-4 py-3 font-medium transition-colors",
                active ? "bg-primary-50 text-accent dark:bg-primary-900/20" : "text-fg-muted hover:bg-muted",
              )}
            >
              <Icon aria-hidden="true" className="h-5 w-5 shrink-0" />
              <span className="truncate">{t(label)}</span>
            </Link>
          );
        })}
      </nav>

      <div className="border-t border-border p-4">
        <p className="text-center text-xs text-fg-muted">Vellomar v1.0.0</p>
      </div>
    </aside>
  );
}
