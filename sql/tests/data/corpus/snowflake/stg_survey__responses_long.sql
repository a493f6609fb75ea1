with responses as (
    select * from __source('survey', 'nps_responses')
)

select
    response_id,
    account_id,
    submitted_at::date as submitted_date,
    question_code,
    try_to_number(answer) as score
from responses
    unpivot include nulls (answer for question_code in (
        q1_recommend as 'recommend',
        q2_ease_of_use as 'ease_of_use',
        q3_support as 'support',
        q4_value as 'value'
    ))
where submitted_at >= '2022-01-01'
