import { AlertCircle, Truck, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { useDeliveryStore } from "@/stores/delivery-store";

/** How many failures the banner names; the count line gives the rest. */
export const bannerFailureLimit = 5;

/** A key's text in the failure list; the shop may have left it out. */
const part = (value: unknown) => (typeof value === "string" || typeof value === "number" ? String(value) : "—");

/** Above every screen while originals of paid orders wait to be sent or could not be. */
export function DeliveryBanner() {
  const { t } = useTranslation();
  const pending = useDeliveryStore((state) => state.pending);
  const failed = useDeliveryStore((state) => state.failed);
  const running = useDeliveryStore((state) => state.running);
  if (pending.length === 0 && failed.length === 0) return null;

  return (
    <div className="mb-6 space-y-3" data-banner="delivery">
      {pending.length > 0 && (
        <BannerBox role="status" icon={Truck} className={tones.pending}>
          <p>
            {running
              ? t("delivery.sending", { count: pending.length })
              : t("delivery.waiting", { count: pending.length })}
          </p>
        </BannerBox>
      )}
      {failed.length > 0 && (
        <BannerBox role="alert" icon={AlertCircle} className={tones.failed}>
          <p className="font-semibold">{t("delivery.failed", { count: failed.length })}</p>
          <ul className="mt-1 list-disc space-y-0.5 pl-5">
            {failed.slice(0, bannerFailureLimit).map(({ request }, index) => (
              // Each name isolated for direction, so that a planted mark cannot reorder the other.
              <li key={index} className="break-all">
                <bdi>{part(request.galleryId)}</bdi> / <bdi>{part(request.pictureFilename)}</bdi>
              </li>
            ))}
          </ul>
        </BannerBox>
      )}
    </div>
  );
}

const tones = {
  pending:
    "border-primary-300 bg-primary-50 text-primary-800 dark:border-primary-700 dark:bg-primary-900/30 dark:text-primary-200",
  failed: "border-danger/30 bg-danger/10 text-danger",
};

function BannerBox({
  role,
  icon: Icon,
  className,
  children,
}: {
  role: "status" | "alert";
  icon: LucideIcon;
  className: string;
  children: ReactNode;
}) {
  return (
    <div role={role} className={cn("flex items-start gap-3 rounded-lg border px-4 py-3 text-sm", className)}>
      <Icon aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0" />
      <div className="min-w-0">{children}</div>
    </div>
  );
}
