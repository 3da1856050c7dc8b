import "@fontsource-variable/inter";
import "./index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/app";
import { initI18n } from "./i18n";

initI18n();

const root = document.getElementById("root");
if (!root) throw new Error("The document has no root element");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
