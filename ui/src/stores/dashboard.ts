import { commandCaller } from '@/lib/invoke'

/**
 * The dashboard's way to the core: its figures and charts (the pinned reports come through the
 * custom reports' commands).
 * Nothing is kept here; the screen holds what it shows.
 */
export const dashboardCommands = {
  getDashboardData: commandCaller('get_dashboard_data'),
  getDashboardChartData: commandCaller('get_dashboard_chart_data'),
}

