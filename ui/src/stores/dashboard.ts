import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The dashboard's way to the core: its figures and charts (the pinned reports come through the
 * custom reports' commands).
 * Nothing is kept here; the screen holds what it shows.
 */
export const dashboardCommands = {
  getDashboardData: <T = unknown>(args?: Args) => invokeCommand<T>('get_dashboard_data', args),
  getDashboardChartData: <T = unknown>(args?: Args) => invokeCommand<T>('get_dashboard_chart_data', args),
}
