import type { ReactNode } from "react";
import { useLocation } from "react-router";
import { DeliveryBanner } from "@/features/delivery/components/delivery-banner";
import { ScreenBoundary } from "@/app/screen-boundary";
import { Header } from "./header";
import { Sidebar } from "./sidebar";

export function Layout({ children }: { children: ReactNode }) {
  // A screen that failed is tried afresh once the user goes to another one.
  const { pathname } = useLocation();
  return (
    <div className="flex h-screen bg-canvas">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <main className="flex-1 overflow-y-auto p-6">
          <ScreenBoundary part="banner">
            <DeliveryBanner />
          </ScreenBoundary>
          <ScreenBoundary key={pathname} part="screen">
            {children}
          </ScreenBoundary>
        </main>
      </div>
    </div>
  );
}
