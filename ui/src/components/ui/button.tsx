import { cva, type VariantProps } from "class-variance-authority";
import type { ButtonHTMLAttributes } from "react";
import { cn } from "@/lib/cn";

export const buttonVariants = cva(
  "inline-flex items-center justify-center gap-2 rounded-lg font-medium transition-colors disabled:pointer-events-none disabled:opacity-50",
  {
    variants: {
      variant: {
        primary: "bg-primary-800 text-white hover:bg-primary-900",
        secondary: "border border-border bg-surface text-fg hover:bg-muted",
        danger: "bg-danger-solid text-white hover:bg-danger-solid/90",
        ghost: "text-fg-muted hover:bg-muted hover:text-fg",
      },
      size: {
        sm: "px-3 py-1.5 text-sm",
        md: "px-4 py-2 text-sm",
        icon: "p-2",
      },
    },
    defaultVariants: { variant: "ghost", size: "icon" },
  },
);

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement>, VariantProps<typeof buttonVariants> {
  /** For a button that shows only an icon: its accessible name and its hover text at once. */
  label?: string;
}

export function Button({ className, variant, size, type = "button", label, ...props }: ButtonProps) {
  return (
    <button
      type={type}
      title={label}
      aria-label={label}
      className={cn(buttonVariants({ variant, size }), className)}
      {...props}
    />
  );
}
