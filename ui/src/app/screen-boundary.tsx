import { AlertTriangle } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";

type Part = "screen" | "banner";

interface BoundaryProps {
  part: Part;
  children: ReactNode;
}

/**
 * What a screen shows instead of itself when it throws while rendering: what failed and the way
 * to Settings, where the peers' addresses are changed, never an empty window.
 */
export class ScreenBoundary extends Component<BoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(failure: unknown, info: ErrorInfo): void {
    console.error(`The ${this.props.part} failed to render:`, failure, info.componentStack);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return <BoundaryNotice part={this.props.part} onLeave={() => this.setState({ failed: false })} />;
  }
}

function BoundaryNotice({ part, onLeave }: { part: Part; onLeave: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      role="alert"
      data-failed={part}
      className="mb-6 flex items-start gap-3 rounded-lg border border-danger/30 bg-danger/10 px-4 py-3 text-sm text-danger"
    >
      <AlertTriangle aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0" />
      <div className="min-w-0 space-y-1">
        <p className="font-semibold">{t(part === "screen" ? "failure.screen" : "failure.banner")}</p>
        <p>{t("failure.detail")}</p>
        {/* Settings itself may be the screen that failed: leaving for it starts it afresh. */}
        <Link to="/settings" onClick={onLeave} className="font-medium underline" data-action="open-settings">
          {t("failure.settings")}
        </Link>
      </div>
    </div>
  );
}
