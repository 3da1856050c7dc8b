import { Bell, User } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";

export function Header() {
  const { t } = useTranslation();

  return (
    <header className="flex items-center justify-between gap-4 border-b border-gray-200 bg-white px-6 py-4 dark:border-gray-700 dark:bg-gray-800">
      <div className="min-w-0">
        <h2 className="truncate text-2xl font-bold text-gray-900 dark:text-white">{t("header.welcome")}</h2>
        <p className="truncate text-sm text-gray-500 dark:text-gray-400">{t("header.subtitle")}</p>
      </div>
      {/* Neither button has an action. */}
      <div className="flex shrink-0 items-center gap-2">
        <Button title={t("header.notifications")} aria-label={t("header.notifications")}>
          <Bell aria-hidden="true" className="h-5 w-5" />
        </Button>
        <Button title={t("header.profile")} aria-label={t("header.profile")}>
          <User aria-hidden="true" className="h-5 w-5" />
        </Button>
      </div>
    </header>
  );
}
