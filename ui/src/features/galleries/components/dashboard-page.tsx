/** Empty until this screen is built; the frame around it already works. */
export function DashboardPage() {
  return <section data-screen="dashboard" />;
}
