import { configure } from '@testing-library/react';
import { unitPatience } from './test-patience';

configure({ asyncUtilTimeout: unitPatience });
