import { cva } from "class-variance-authority";
import { useId, type InputHTMLAttributes, type ReactNode, type TextareaHTMLAttributes } from "react";
import { cn } from "@/lib/cn";

export const controlVariants = cva(
  "w-full rounded-lg border border-border bg-surface px-3 py-2 text-sm text-fg placeholder:text-fg-muted focus:border-primary-600 disabled:opacity-60 read-only:bg-muted aria-[invalid=true]:border-danger",
);

// Fields hold names typed or received (galleries, formats, folders): each takes the direction of
// its own text, so a planted direction mark stays inside it.
export function Input({ className, dir = "auto", ...props }: InputHTMLAttributes<HTMLInputElement>) {
  return <input dir={dir} className={cn(controlVariants(), className)} {...props} />;
}

export function Textarea({ className, dir = "auto", ...props }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return <textarea dir={dir} className={cn(controlVariants(), className)} {...props} />;
}

/**
 * A label over its control, with an optional hint below. The control is given as a function
 * of the id that ties it to the label.
 */
export function Field({
  label,
  hint,
  className,
  children,
}: {
  label: ReactNode;
  hint?: ReactNode;
  className?: string;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className={cn("space-y-1", className)}>
      <label htmlFor={id} className="block text-sm font-medium text-fg">
        {label}
      </label>
      {children(id)}
      {hint && <p className="text-xs text-fg-muted">{hint}</p>}
    </div>
  );
}

/** A checkbox with its label on the right. */
export function CheckboxField({
  label,
  className,
  ...props
}: { label: ReactNode } & Omit<InputHTMLAttributes<HTMLInputElement>, "type">) {
  const id = useId();
  return (
    <div className={cn("flex items-center gap-2", className)}>
      <input id={id} type="checkbox" className="h-4 w-4 rounded border-border accent-primary-600" {...props} />
      <label htmlFor={id} className="text-sm text-fg">
        {label}
      </label>
    </div>
  );
}
