import type { ReactNode } from "react";
import { DeliveryBanner } from "@/features/delivery/components/delivery-banner";
import { Header } from "./header";
import { Sidebar } from "./sidebar";

export function Layout({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-screen bg-canvas">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <main className="flex-1 overflow-y-auto p-6">
          <DeliveryBanner />
          {children}
        </main>
      </div>
    </div>
  );
}
