select
    response_id,
    stack(3, 'speed', speed_score, 'price', price_score, 'support', support_score) as (dimension, score)
from __source('survey', 'responses')
