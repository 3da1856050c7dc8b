import type { Config } from "tailwindcss";

export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  // Dark mode follows the system setting; the page has no switch of its own.
  darkMode: "media",
  theme: {
    extend: {
      colors: {
        canvas: "rgb(var(--canvas) / <alpha-value>)",
        surface: "rgb(var(--surface) / <alpha-value>)",
        muted: "rgb(var(--muted) / <alpha-value>)",
        border: "rgb(var(--border) / <alpha-value>)",
        fg: {
          DEFAULT: "rgb(var(--fg) / <alpha-value>)",
          muted: "rgb(var(--fg-muted) / <alpha-value>)",
        },
        ok: "rgb(var(--ok) / <alpha-value>)",
        warn: "rgb(var(--warn) / <alpha-value>)",
        danger: {
          DEFAULT: "rgb(var(--danger) / <alpha-value>)",
          solid: "rgb(var(--danger-solid) / <alpha-value>)",
        },
        info: "rgb(var(--info) / <alpha-value>)",
        accent: "rgb(var(--accent) / <alpha-value>)",
        primary: {
          50: "#f4fcf8",
          100: "#e9f9f0",
          200: "#d3f3e2",
          300: "#aee7cd",
          400: "#7fd7b2",
          500: "#5dd19b",
          600: "#46ca85",
          700: "#37a36b",
          800: "#2d8256",
          900: "#266b47",
        },
      },
      fontFamily: {
        sans: ['"Inter Variable"', "ui-sans-serif", "system-ui", "-apple-system", '"Segoe UI"', "sans-serif"],
      },
    },
  },
  plugins: [],
} satisfies Config;
