import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The dashboard's way to the core: its figures and charts, and the saved reports pinned to it.
 * Nothing is kept here; the screen holds what it shows.
 */
export const dashboardCommands = {
  getDashboardData: <T = unknown>(args?: Args) => invokeCommand<T>('get_dashboard_data', args),
  getDashboardChartData: <T = unknown>(args?: Args) => invokeCommand<T>('get_dashboard_chart_data', args),
  listCustomReports: <T = unknown>() => invokeCommand<T>('list_custom_reports'),
  runCustomReport: <T = unknown>(args?: Args) => invokeCommand<T>('run_custom_report', args),
}
