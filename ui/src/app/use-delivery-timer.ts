import { useEffect, useRef } from "react";

export const DELIVERY_INTERVAL_MS = 60_000;

/**
 * Runs the delivery check at once and then every minute. A change of the
 * root folder starts over: an immediate run and a fresh interval, so the
 * first minute counts from the moment the folder became known.
 */
export function useDeliveryTimer(run: () => unknown, localRootFolder: string | null | undefined): void {
  const runRef = useRef(run);
  runRef.current = run;
  // Absent and null both mean "no folder"; only a real change restarts.
  const folder = localRootFolder ?? null;

  useEffect(() => {
    const tick = () => void runRef.current();
    tick();
    const timer = window.setInterval(tick, DELIVERY_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [folder]);
}
