import { Bell, User } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";

export function Header() {
  const { t } = useTranslation();

  return (
    <header className="flex items-center justify-between gap-4 border-b border-border bg-surface px-6 py-4">
      <div className="min-w-0">
        <h2 className="truncate text-2xl font-bold text-fg">{t("header.welcome")}</h2>
        <p className="truncate text-sm text-fg-muted">{t("header.subtitle")}</p>
      </div>
      {/* Neither button has an action. */}
      <div className="flex shrink-0 items-center gap-2">
        <Button label={t("header.notifications")}>
          <Bell aria-hidden="true" className="h-5 w-5" />
        </Button>
        <Button label={t("header.profile")}>
          <User aria-hidden="true" className="h-5 w-5" />
        </Button>
      </div>
    </header>
  );
}
