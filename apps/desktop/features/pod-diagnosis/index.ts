export {
  PodTroubleshootingAssistant,
  type PodTroubleshootingAssistantProps,
} from './components/pod-troubleshooting-assistant';
