/**
 * For the pay-run screens' tests: opens one of them among all the pay-run routes. A screen the
 * test does not give stands in as a paragraph naming it, so a move to it can be seen.
 */
import type { Component } from 'vue'
import { mountView, stand, type MountedView } from '@/testing/mountView'

export interface PayRunScreens {
  list?: Component
  /** The new and the edit routes: one form. */
  form?: Component
  detail?: Component
}

export function openPayRunScreen(path: string, screens: PayRunScreens): Promise<MountedView> {
  return mountView(path, [
    { path: '/payroll/pay-runs', component: screens.list ?? stand('list') },
    { path: '/payroll/pay-runs/new', component: screens.form ?? stand('new') },
    { path: '/payroll/pay-runs/:id/edit', component: screens.form ?? stand('edit') },
    { path: '/payroll/pay-runs/:id', component: screens.detail ?? stand('detail') },
    { path: '/payroll/direct-deposit', component: stand('dd') },
  ])
}
