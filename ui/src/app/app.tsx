import { useEffect } from "react";
import { BrowserRouter } from "react-router";
import { sync } from "@/features/delivery/sync";
import { setConnection } from "@/lib/connection";
import { storeConnection } from "@/stores/connection";
import { settingsStore, useSettingsStore } from "@/stores/settings-store";
import { AppRoutes } from "./app-routes";
import { Layout } from "./layout/layout";
import { usePageHabits } from "./page-habits";
import { useDeliveryTimer } from "./use-delivery-timer";

setConnection(storeConnection);

export function App() {
  const localRootFolder = useSettingsStore((state) => state.settings.localRootFolder);

  useEffect(() => {
    void settingsStore.getState().loadSettings();
  }, []);

  useDeliveryTimer(sync, localRootFolder);
  usePageHabits();

  return (
    <BrowserRouter>
      <Layout>
        <AppRoutes />
      </Layout>
    </BrowserRouter>
  );
}
