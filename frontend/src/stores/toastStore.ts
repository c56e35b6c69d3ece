// Toasts: short messages for the builder, the 3 newest kept.
import { create } from "zustand";

export type ToastVariant = "success" | "info" | "warning" | "error";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface Toast {
  id: string;
  message: string;
  variant: ToastVariant;
  duration?: number;
  persistent?: true;
  action?: ToastAction;
}

export const MAX_TOASTS = 3;

export const DEFAULT_TOAST_DURATION: Record<ToastVariant, number> = {
  error: 8000,
  warning: 6000,
  success: 4000,
  info: 4000,
};

interface ToastState {
  toasts: Toast[];
  addToast: (message: string, variant?: ToastVariant, duration?: number) => void;
  /** Answers the new toast's id, so its raiser can withdraw it once it no longer holds. */
  addPersistentToast: (toast: { message: string; variant?: ToastVariant; action?: ToastAction }) => string;
  dismissToast: (id: string) => void;
}

const newestOnly = (toasts: Toast[]): Toast[] => toasts.slice(-MAX_TOASTS);

export const useToastStore = create<ToastState>()((set) => ({
  toasts: [],
  addToast: (message, variant = "success", duration) =>
    set((state) => ({
      toasts: newestOnly([
        ...state.toasts,
        { id: crypto.randomUUID(), message, variant, duration: duration ?? DEFAULT_TOAST_DURATION[variant] },
      ]),
    })),
  addPersistentToast: ({ message, variant = "error", action }) => {
    const id = crypto.randomUUID();
    set((state) => ({
      toasts: newestOnly([...state.toasts, { id, message, variant, persistent: true, ...(action ? { action } : {}) }]),
    }));
    return id;
  },
  dismissToast: (id) => set((state) => ({ toasts: state.toasts.filter((toast) => toast.id !== id) })),
}));

/** For code outside components. */
export const addToast = (message: string, variant?: ToastVariant, duration?: number): void =>
  useToastStore.getState().addToast(message, variant, duration);
