import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './styles/tokens.css'
import './styles/base.css'
import App from './App.vue'
import { createAppRouter } from './router'
import { initDisplaySize } from './composables/useDisplaySize'
import { installWindowDialogs } from './stores/dialogs'

// Before anything is shown: the user's display size, then the page's own message dialogs in
// place of the web view's.
initDisplaySize()
installWindowDialogs()

const app = createApp(App)

app.config.errorHandler = (err, instance, info) => {
  console.error(err, instance, info)
}

window.addEventListener('unhandledrejection', (event) => {
  console.error('Unhandled Promise Rejection:', event.reason)
  event.preventDefault()
})

app.use(createPinia())
app.use(createAppRouter())
app.mount('#app')
